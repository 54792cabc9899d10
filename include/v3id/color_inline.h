#pragma once
// Inline helpers on the color records; filled in beside the record members.
