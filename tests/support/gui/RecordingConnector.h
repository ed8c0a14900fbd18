#pragma once

#include "ExternalLinkingUnit.h"
#include "LinkingConnector.h"

#include <string>
#include <vector>

class TAlertGrid;

// A linking connector that records every hand-over and reports a settable
// property 19. Hand it to a TExternalLinkingWindow to see what clicks send:
//   auto* connector = new RecordingConnector;
//   TExternalLinkingWindow window{std::unique_ptr<TLinkingConnector>(connector)};
// Setting FailWith makes the next operations throw that message, setting
// FailWithNonStandardError makes them throw an int (no std::exception);
// FailCreate makes creation throw.
class RecordingConnector : public TLinkingConnector {
public:
    QWidget* CreateAndEmbed(QWidget* host) override;
    void SetProperty1(bool value) override;
    void HandOverSymbol(const std::string& symbol) override;
    void HandOverGroupSymbol(const std::string& symbol, const std::string& group) override;
    int ReadProperty19() override;

    std::vector<std::string> HandedOver;
    // The group of each symbol in HandedOver; empty for none.
    std::vector<std::string> Groups;
    int Property19 = 1;
    bool Property1 = false;
    int Created = 0;
    std::string FailWith;
    bool FailWithNonStandardError = false;
    bool FailCreate = false;
};

// Collects linking errors instead of showing message boxes while it lives.
class LinkingErrorRecorder {
public:
    LinkingErrorRecorder();
    ~LinkingErrorRecorder();
    LinkingErrorRecorder(const LinkingErrorRecorder&) = delete;
    LinkingErrorRecorder& operator=(const LinkingErrorRecorder&) = delete;

    const std::vector<std::string>& Errors() const { return m_errors; }

private:
    std::vector<std::string> m_errors;
    TLinkingErrorReporter m_previous;
};

// Connects a grid's symbol hand-over to the linking window, as an alert window
// does with the services the program gives it: a chosen symbol goes through
// SendSymbol, a full top list's selection through SendSelectedSymbol.
void HandSymbolsToLinking(TAlertGrid& grid);
