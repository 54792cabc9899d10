#pragma once
// Inline helpers on the matrix records; filled in beside the record members.
