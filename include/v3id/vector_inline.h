#pragma once
// Inline helpers on the vector records; filled in beside the record members.
