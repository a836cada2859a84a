#pragma once

#include "foundation/core/datetime.h"

class TDDDateEdit;

// The day a front-desk list is read for, after the user typed it into its date field: true
// when the field holds a date. Otherwise says so, puts back the day the list shows and keeps
// the focus in the field, so that a mistyped day never reads a list of another one.
bool TypedListDay(TDDDateEdit *Field, const TDateTime &Shown);
