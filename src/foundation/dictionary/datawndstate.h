#pragma once

// The edit state of an editor window; its buttons switch by it.
enum TDataWndState {
    DWS_INIT, // browsing: nothing is being edited
    DWS_INSERT, // a new record is being entered
    DWS_EDIT, // a loaded record is being edited
};
