#pragma once
// Inline helpers on the plane records; filled in beside the record members.
