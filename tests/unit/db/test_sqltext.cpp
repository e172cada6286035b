#include "dbfixture.h"
