#pragma once

class TDM;

// The database layer around a suspend of the computer: a connection to a server on another
// computer does not survive the sleep, so the layer is torn down before it and built again
// after it. A server on this computer keeps its connection. A rebuild that fails ends the
// program, after the data module has shown why.
class TPowerHandler
{
public:
    explicit TPowerHandler(TDM &dm) : m_dm(dm) { }

    // logind's notice: true before the computer sleeps, false when it has woken up.
    void PrepareForSleep(bool sleeping);
    void Suspending();
    void Resumed();

    bool TornDown() const { return m_tornDown; }

private:
    TDM &m_dm;
    // Only a layer this handler tore down is rebuilt; building a built layer again would
    // replace its objects under the windows that use them.
    bool m_tornDown = false;
};
