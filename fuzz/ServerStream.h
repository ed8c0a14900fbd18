#pragma once

#include <cstdint>

class TFuzzInput;
class TMainConnection;

// The session manager's environment for the stream targets: no timer (the
// target ticks), the fake transport, a counter so that pings go out, and the
// clock at now.
struct TMainConnectionEnvironment;
TMainConnectionEnvironment StreamSessionEnvironment(double& now);

// The time a stream target's session starts each input at, in days.
constexpr double StreamStartTime = 46000.0;

// Plays the input as the server's side of the session's connections: a mode
// byte, a slicing byte (slice sizes and how often the timer ticks), then the
// stream. With the mode's high bit clear the stream is the compressed bytes as
// they travel; with it set the stream is what they decode to, compressed here
// slice by slice, so that the search reaches the frames instead of stopping at
// zlib's checks. A dropped connection is replaced at the next tick, as in the
// program, and the rest of the bytes go to the new one. The connection is reset
// first; now is the session's clock.
void PlayServerStream(TMainConnection& connection, double& now, TFuzzInput& input);
