#pragma once

// The client-variant switches that the price model and the room plan read. The program copies them from its
// client variants at start-up; they do not change while it runs.
struct TPreisVarianten
{
    bool VKT = false; // rooms and room categories carry the monthly price model
    bool qpt = false; // monthly postings prorate their first and last month
    bool PersonenSumme = false; // person rules count adults and children together
    bool tuvq = false; // plan bars run from the start of a day, not from midday
    bool orvik = false; // the plan places bars at check-in and check-out times
    bool rqm = false; // the plan colours bar texts by the guest's salutation
};

extern TPreisVarianten PreisVarianten;
