#pragma once

#include <string>

class QWidget;

// The connector that hands a symbol to the outside trading application. The
// linking window hosts one and drives it through these four operations only, so
// a platform control (the vendor's connector on Windows) or our own local
// connector can sit behind it. Every operation reports failure by throwing.
class TLinkingConnector {
public:
    virtual ~TLinkingConnector() = default;

    // Creates the control as a child of host and returns it (its configuration
    // surface), for the host to fill its client area with; null when it has none.
    virtual QWidget* CreateAndEmbed(QWidget* host) = 0;
    // Property 1, written true once right after creation.
    virtual void SetProperty1(bool value) = 0;
    // Sets the Symbol property (8-bit text, converted by the connector) and calls
    // the hand-over method.
    virtual void HandOverSymbol(const std::string& symbol) = 0;
    // The hand-over of a symbol from a window with a link colour: group is the
    // colour's name. A connector that knows no groups hands the symbol over as
    // above.
    virtual void HandOverGroupSymbol(const std::string& symbol, const std::string& group)
    {
        static_cast<void>(group);
        HandOverSymbol(symbol);
    }
    // Property 19, read after each hand-over: 0 asks the host to show its window.
    virtual int ReadProperty19() = 0;

protected:
    TLinkingConnector() = default;
    TLinkingConnector(const TLinkingConnector&) = delete;
    TLinkingConnector& operator=(const TLinkingConnector&) = delete;
};
