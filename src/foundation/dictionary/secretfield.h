#pragma once

class TDDFieldDesc;

// Whether a described column holds a secret: TSchema::IsSecretColumn of the program's schema for
// its table and column. The generic readers (report fields and functions, exports, the table
// editor, searches) neither show such a column nor compare against it.
bool IsSecretField(const TDDFieldDesc &desc);
