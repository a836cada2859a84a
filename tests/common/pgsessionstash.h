#pragma once

// The test programs on PostgreSQL open and close the same connections case after case: every
// data module, every number draw beside a save, every maintenance statement. A new server
// process pays for loading its catalogue caches again, which costs more than most cases' own
// statements. So a test program keeps the server sessions the program closed, emptied by
// DISCARD ALL (no locks, settings, prepared statements or temporary tables survive), and hands
// them out again when the same connection is opened. It sits beneath Qt's driver (the test
// programs export libpq's connect and finish in their place), so the program under test opens
// and closes its connections exactly as it does for a user.
//
// A kept session still shows in pg_stat_activity and keeps its database in use: every kept
// session is ended before a statement that asks for the sessions of a database or creates,
// drops or changes a database.

// Whether closed sessions are kept: only in a test run on PostgreSQL.
bool PgSessionStashActive();
// Ends every kept session (the server then ends their processes).
void PgSessionStashFlush();
