#pragma once

// Reading a page's state back from a web view, for programs built on
// MessageThread.h.
#include "support/MessageThread.h"

#include <juce_gui_extra/juce_gui_extra.h>

namespace guitest
{
// The page's answer to a script evaluated in a web view, or a void var when
// none came within five seconds.
inline juce::var evaluateInPage (juce::WebBrowserComponent& browser, const juce::String& script)
{
    auto answer = std::make_shared<std::promise<juce::var>>();
    auto future = answer->get_future();

    onMessageThread ([&]
    {
        browser.evaluateJavascript (script, [answer] (juce::WebBrowserComponent::EvaluationResult r)
        {
            answer->set_value (r.getResult() != nullptr ? *r.getResult() : juce::var());
        });
        return 0;
    });

    return future.wait_for (5s) == std::future_status::ready ? future.get() : juce::var();
}
} // namespace guitest
