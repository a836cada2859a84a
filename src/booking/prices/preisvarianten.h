#pragma once

// The client-variant switches that the price model reads. The program copies them from its
// client variants at start-up; they do not change while it runs.
struct TPreisVarianten
{
    bool VKT = false; // rooms and room categories carry the monthly price model
    bool qpt = false; // monthly postings prorate their first and last month
    bool PersonenSumme = false; // person rules count adults and children together
};

extern TPreisVarianten PreisVarianten;
