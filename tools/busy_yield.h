// Whether the renderer's threads give up their core when they yield, or go on at once.
#pragma once

// From now on, a yield of any thread of this process (the scheduler's workers looking for
// work included) pauses about as long as the system call takes and keeps the core, instead of
// handing it over; false: the system call again.
void KeepCoresWhenYielding(bool keep);
