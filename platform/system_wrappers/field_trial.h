#ifndef SYSTEM_WRAPPERS_FIELD_TRIAL_H_
#define SYSTEM_WRAPPERS_FIELD_TRIAL_H_
#include "system_wrappers/include/field_trial.h"
#endif  // SYSTEM_WRAPPERS_FIELD_TRIAL_H_
