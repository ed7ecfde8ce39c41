// The library's one export.
#include <new>

#include "ovra_reverse_imp.h"

OvraReverseIntf* createReverseAdapter() { return new (std::nothrow) OvraReverseImp(); }
