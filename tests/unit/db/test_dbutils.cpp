#include "schemafixture.h"
