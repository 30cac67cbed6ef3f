// One requested correction of a tool or work offset: added to the value stored in the NC when
// set; a request leaves a value alone with "#".
#pragma once

struct CorrectionValue {
    bool set = false;
    double value = 0;
};
