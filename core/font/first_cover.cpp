// Flattening ordered, possibly overlapping intervals into owned segments.
#include "core/font/first_cover.hpp"

#include <algorithm>
#include <functional>
#include <queue>

namespace murvo {

std::int32_t FirstCoverIndex::find(std::uint32_t code) const {
    // upper_bound gives the first start beyond the code, so the segment before it holds the code.
    // With starts 10, 21, 31, code 15 stops at 21 and reads owner 0.
    auto it = std::upper_bound(starts.begin(), starts.end(), code);
    if (it == starts.begin()) return -1;
    return owner[std::size_t(it - starts.begin()) - 1];
}

// A sweep over the interval ends: [10,20] and [15,30] give starts 10, 21, 31 with owners 0, 1, -1.
// Position 15 adds no segment, as interval 0 still owns it.
FirstCoverIndex build_first_cover(const std::vector<std::pair<std::uint32_t, std::uint32_t>>& intervals) {
    FirstCoverIndex index;
    struct Event {
        // 64 bits, because the position after a high of 0xFFFFFFFF does not fit in 32.
        std::uint64_t at;
        std::int32_t interval;
        bool opens;
    };
    std::vector<Event> events;
    events.reserve(intervals.size() * 2);
    for (std::size_t i = 0; i < intervals.size(); ++i) {
        auto [low, high] = intervals[i];
        if (low > high) continue;
        events.push_back({low, std::int32_t(i), true});
        events.push_back({std::uint64_t(high) + 1, std::int32_t(i), false});
    }
    if (events.empty()) {
        if (!intervals.empty()) {
            index.starts.push_back(0);  // intervals that hold nothing: still an index
            index.owner.push_back(-1);
        }
        return index;
    }
    // Ties may fall in any order, since all events at one position are applied before an owner is
    // chosen.
    std::sort(events.begin(), events.end(), [](const Event& a, const Event& b) { return a.at < b.at; });

    // The heap can remove only its top, the lowest open index, so ended intervals are marked here
    // and dropped once they surface.
    std::vector<bool> closed(intervals.size(), false);
    std::priority_queue<std::int32_t, std::vector<std::int32_t>, std::greater<>> open;
    for (std::size_t e = 0; e < events.size();) {
        const std::uint64_t at = events[e].at;
        for (; e < events.size() && events[e].at == at; ++e) {
            if (events[e].opens) open.push(events[e].interval);
            else closed[std::size_t(events[e].interval)] = true;
        }
        while (!open.empty() && closed[std::size_t(open.top())]) open.pop();
        if (at > 0xFFFFFFFFu) break;
        const std::int32_t who = open.empty() ? -1 : open.top();
        if (!index.owner.empty() && index.owner.back() == who) continue;
        index.starts.push_back(std::uint32_t(at));
        index.owner.push_back(who);
    }
    return index;
}

}  // namespace murvo
