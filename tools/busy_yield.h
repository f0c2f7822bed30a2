// Whether the renderer's threads give up their core when they yield, or go on at once.
#pragma once

// From now on, a yield of any thread of this process (the scheduler's workers looking for
// work included) returns at once instead of handing the core over.
void KeepCoresWhenYielding(bool keep);
