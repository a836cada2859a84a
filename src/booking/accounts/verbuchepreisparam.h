#pragma once

#include "booking/accounts/leistkonto.h"
#include "booking/prices/verbuchung.h"

class TPreisQuelle;

// Posts a priced item (lodging, a service, a package, the bed tax) into a service account: the
// posting engine walks the item into postings, and these become positions, one per posting or
// grouped under a parent, joining an open parent or single position of the same kind, tax code
// and net flag where there is one. A package posts its lodging, services and own price as one
// group, or one group per part when it shows its parts; only a package's group may hold parts of
// different tax codes, and its parent keeps the code of the lodging.
//
// NewPos receives the position to show or mark: the new single position, the parent now
// holding the new postings, or null. TmpOwnText decides the position texts: without it a
// caller's own Param.Text titles every position. False, with nothing posted, when the item (or
// a part of a package that shows its parts) produced no postings or its postings could not be
// grouped; the reason was shown. Quelle: where prices come from; null reads the database.
bool VerbuchePreisParam(TLeistKonto *Konto, const TPreisParam &Param, TLeistKontoPos *&NewPos,
                        bool TmpOwnText, TPreisQuelle *Quelle = nullptr);

// Places ready postings into the account as VerbuchePreisParam does, with the kind of position
// they make (the kind of the item, or of its package). For callers that produce postings of
// their own, such as the charges of outside systems.
bool AddVerbuchungenToKonto(TLeistKonto *Konto, const TPreisParam &Param,
                            const TVerbuchungsListe &List, TLeistKtoPosArt Art,
                            TLeistKontoPos *&NewPos, bool TmpOwnText);
