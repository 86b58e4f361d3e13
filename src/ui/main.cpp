// The one application object, built during static initialisation.
#include "SonelleApp.h"

CSonelleApp theApp;
