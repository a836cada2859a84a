#pragma once

#include <QStringList>

// The season codes in use (distinct SS_KUERZEL of SAISON), sorted.
QStringList GetSaisonKuerzelList();
// The event names (distinct VA_BEZ of VERANSTALTUNG), sorted.
QStringList GetKalenderList();
