#include "app/U_CD_Version.h"
