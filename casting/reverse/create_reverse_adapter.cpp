// The library's one export.
#include <new>

#include "casting/reverse/ovra_reverse_imp.h"

OvraReverseIntf* createReverseAdapter() { return new (std::nothrow) OvraReverseImp(); }
