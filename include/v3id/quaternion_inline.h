#pragma once
// Inline helpers on the quaternion records; filled in beside the record members.
