#include "platform/stringgrid.h"
#include "platform/cellstore.h"
