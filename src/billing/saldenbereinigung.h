#pragma once

#include "foundation/db/datenkorrektur.h"

#include <QSqlDatabase>

// Invoice balances that older builds stored with the drift of their sums (2.999999999999999
// instead of 3.00): every invoice's R_SALDO set from its stored gross sum and its payments, in
// whole cents, as every save of an invoice sets it. Printed invoices too: their balance is the
// one column that stays open. Writes only balances that differ, in one transaction whose reads
// agree (one snapshot; run again when a desk paid one of the invoices it writes meanwhile), so
// that a payment another workstation takes meanwhile counts; the number of invoices changed.
// As a dry run: the number of invoices whose balance differs, read in the caller's transaction.
int RechnungsSaldenBereinigen(const QSqlDatabase &cn,
                              TKorrekturModus modus = TKorrekturModus::Ausfuehren);
