/*
 * Records the symbols handed to a connector or throws on request, captures reported linking
 * errors, and wires a grid's callbacks to the linking functions.
 */
#include "RecordingConnector.h"

#include "AlertGrid.h"
#include "HalvikGridFull.h"

#include "Errors.h"

#include <utility>

QWidget* RecordingConnector::CreateAndEmbed(QWidget*)
{
    if (FailCreate)
        throw Exception("The connector control is not registered");
    ++Created;
    return nullptr;
}

void RecordingConnector::SetProperty1(bool value)
{
    Property1 = value;
}

void RecordingConnector::HandOverSymbol(const std::string& symbol)
{
    // An int is no std::exception, so handlers for that type do not catch it. This check comes
    // first and wins over FailWith.
    if (FailWithNonStandardError)
        throw 19;
    if (!FailWith.empty())
        throw Exception(FailWith);
    HandedOver.push_back(symbol);
    // The empty group keeps Groups as long as HandedOver, so that equal indexes belong to the same
    // symbol.
    Groups.emplace_back();
}

void RecordingConnector::HandOverGroupSymbol(const std::string& symbol, const std::string& group)
{
    // If this throws, the next line is not reached and the group of an earlier symbol stays as it
    // was.
    HandOverSymbol(symbol);
    Groups.back() = group;
}

int RecordingConnector::ReadProperty19()
{
    if (FailWithNonStandardError)
        throw 19;
    if (!FailWith.empty())
        throw Exception(FailWith);
    return Property19;
}

// The installed reporter captures this, so the destructor has to put the previous one back.
// Recorders that overlap must end in reverse order.
LinkingErrorRecorder::LinkingErrorRecorder()
    : m_previous(SetLinkingErrorReporter([this](const std::string& message) { m_errors.push_back(message); }))
{ }

LinkingErrorRecorder::~LinkingErrorRecorder()
{
    SetLinkingErrorReporter(std::move(m_previous));
}

void HandSymbolsToLinking(TAlertGrid& grid)
{
    grid.OnSymbolChosen = SendSymbol;
    // For other kinds of grid the cast gives null, and OnSymbolChosen is the one callback set.
    if (auto* fullTopList = dynamic_cast<THalvikTopListFullGrid*>(&grid))
        fullTopList->OnSymbolSelected = SendSelectedSymbol;
}
