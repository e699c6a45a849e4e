#include "graph/populations.h"
