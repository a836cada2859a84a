/*
 * Defines the shared variant switches, each false until start-up sets it.
 */
#include "booking/prices/preisvarianten.h"

TPreisVarianten PreisVarianten;
