/*
 * Maps sleep notices to DMDestroy and DMCreate, paired through m_tornDown so that a repeated
 * notice does nothing.
 */
#include "powerhandler.h"

#include "appexit.h"
#include "foundation/db/dm.h"

void TPowerHandler::PrepareForSleep(bool sleeping)
{
    if (sleeping)
        Suspending();
    else
        Resumed();
}

void TPowerHandler::Suspending()
{
    if (m_tornDown || !m_dm.Built() || m_dm.DBIsLocal())
        return;
    m_dm.DMDestroy();
    m_tornDown = true;
}

void TPowerHandler::Resumed()
{
    if (!m_tornDown)
        return;
    // Cleared before the attempt, so a failed rebuild is not retried.
    m_tornDown = false;
    if (!m_dm.DMCreate())
        RequestAppEnd(1);
}
