/*
 * Holds the one shared set of switches, all off at first.
 */
#include "frontdesk/frontdeskvarianten.h"

TFrontdeskVarianten FrontdeskVarianten;
