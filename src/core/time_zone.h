#pragma once

// The machine's time zone named once for the whole process. With TZ unset, the C library looks
// at /etc/localtime again (a system call) for every local time it converts: for each entry time
// of a day's journal, some two microseconds of the few the whole value takes. Named in TZ, the
// same zone file is read once. Called first in main, before any thread starts; a TZ already
// set is left as it is.
void settleTimeZone();
