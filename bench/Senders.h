#pragma once
// Driver threads that each send an event and wait until it is released before
// sending the next, as a program blocked on its own file access does. The
// stand-in's readings of the callback's entry and of the answer give each
// event's time from callback to answer.
#include <cstdint>
#include <functional>
#include <vector>

#include "StandinDriver.h"

// The event a sender sends next; `text` holds the strings the event points to
// until it is injected.
using EventMaker = std::function<QxStandinEvent(uint32_t sender, uint64_t index, std::wstring& text)>;

struct SenderRun {
    double dSeconds = 0;
    uint64_t ullEvents = 0;
    uint64_t ullLost = 0;             // not injected, or not released within the wait
    std::vector<double> vecAnswerUs;  // callback to answer, of answered events
    std::wstring wstrFirstLost;       // what became of the first lost event

    double EventsPerSecond() const { return dSeconds > 0 ? static_cast<double>(ullEvents) / dSeconds : 0; }
};

// `senders` threads, `perSender` events each; the driver gets as many delivery threads.
SenderRun RunSenders(const StandinDriver& driver, uint32_t senders, uint64_t perSender, const EventMaker& make);

// A blocking open of `path` by `pid`.
QxStandinEvent FileOpenEvent(uint32_t pid, const wchar_t* path);
QxStandinEvent ProcessEvent(uint32_t parentPid, uint32_t pid, const wchar_t* image, bool start);

double Percentile(std::vector<double> samples, double fraction);
