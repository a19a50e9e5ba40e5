// The patch bay's model: its units and jacks, the cables derived from the parameters, and what
// plugging and unplugging a cable writes.
#include "panels/RoutingView.h"

#include "engine/Hooks.h"
#include "session/Prefs.h"
#include "ui/Palette.h"

namespace vx
{

namespace
{
using Kind = RoutingView::JackKind;

// Inputs and output pairs past these limits get no jack, and a parameter that names one gets no
// cable.
constexpr int kMaxHwInputs = 32;
constexpr int kMaxOutputPairs = 16;
constexpr juce::uint32 kIoColour = 0xff6d7685, kGroupColour = 0xffc9a227, kReturnColour = 0xff7a5af0,
                       kMasterColour = 0xffd0261f;

// A send destination's target: the bus whose input a send row feeds (-1 for the monitor, -2 for
// nothing). 1..4 are the effect returns (buses 2..5), 5 and 6 the groups, 7 the monitor.
int busOfSendDest (int dest)
{
    // connect() holds the inverse of this mapping (bus 4 becomes destination 3), so the two must
    // be changed together.
    if (dest >= 1 && dest <= 4)
        return dest + 1;
    if (dest == 5 || dest == 6)
        return dest - 5;
    return dest == 7 ? -1 : -2;
}
} // namespace

ParamBlock<kNumChannelParams>& RoutingView::strip (const Jack& j) const
{
    // The jack must sit on a channel or bus unit. The hardware and master units have -1 for both
    // numbers and own no strip; connect() and disconnect() reach this only from channel and bus
    // jack kinds.
    const auto& u = units.getReference (j.unit);
    return u.channel >= 0 ? engine.channel (u.channel).params : engine.bus (u.bus).params;
}

void RoutingView::addJack (int unit, JackKind kind, int index, int sub, bool output, const juce::String& label)
{
    jacks.add ({ unit, kind, index, sub, output, label, {} });
}

void RoutingView::rebuild()
{
    // Everything is built anew, so a jack or unit index holds only until the next rebuild.
    units.clear();
    jacks.clear();
    const auto& prefs = Prefs::get();

    // With no device open the bay still shows two inputs and one output pair.
    int inputs = 2, outputs = 2;
    if (auto* device = devices.getCurrentAudioDevice())
    {
        inputs = device->getInputChannelNames().size();
        outputs = device->getOutputChannelNames().size();
    }

    // This unit has to be added first, because its jacks below name it by the literal index 0.
    // They count as outputs: a cable starts at them and ends at a channel's input.
    units.add ({ "HARDWARE INPUTS", juce::Colour (kIoColour), -1, -1, {} });
    for (int i = 0; i < juce::jmin (inputs, kMaxHwInputs); ++i)
    {
        const auto custom = prefs.customChannelName (i, false);
        addJack (0, Kind::HwIn, i, 0, true, (custom.isNotEmpty() ? custom : "In " + juce::String (i + 1)).substring (0, 10));
    }
    addJack (0, Kind::Pads, 0, 0, true, "PADS");
    addJack (0, Kind::Player, 0, 0, true, "PLAYER");

    for (int c = 0; c < engine.numChannels.load(); ++c)
    {
        const auto& ch = engine.channel (c);
        // The size before the add is the index the new unit will have.
        const int u = units.size();
        units.add ({ "CH " + juce::String (c + 1) + "  " + ch.name, channelColour (ch.color, ch.type), c, -1, {} });
        addJack (u, Kind::ChannelInL, c, 0, false, "IN L");
        addJack (u, Kind::ChannelInR, c, 0, false, "IN R");
        addJack (u, Kind::ChannelMain, c, 0, true, "MAIN");
        addJack (u, Kind::ChannelGroupA, c, 0, true, "GRP A");
        addJack (u, Kind::ChannelGroupB, c, 0, true, "GRP B");
        addJack (u, Kind::ChannelDirect, c, 0, true, "DIRECT");
        // There are as many jacks as sends in use at this moment; a later change of the count
        // needs another rebuild to show.
        for (int k = 0; k < ch.params.whole (ch::numSends); ++k)
            addJack (u, Kind::ChannelSend, c, k, true, "SEND " + juce::String (k + 1));
    }

    for (int b = 0; b < MixerEngine::kNumBuses; ++b)
    {
        const int u = units.size();
        units.add ({ MixerEngine::busName (b), juce::Colour (b < 2 ? kGroupColour : kReturnColour), -1, b, {} });
        addJack (u, Kind::BusIn, b, 0, false, b < 2 ? "GROUP IN" : "FX IN");
        addJack (u, Kind::BusMain, b, 0, true, "MAIN");
        // Buses 0 and 1 are the groups and have sends; the effect returns get none.
        if (b < 2)
            for (int k = 0; k < engine.bus (b).params.whole (ch::numSends); ++k)
                addJack (u, Kind::BusSend, b, k, true, "SEND " + juce::String (k + 1));
    }

    const int master = units.size();
    units.add ({ "MASTER", juce::Colour (kMasterColour), -1, -1, {} });
    addJack (master, Kind::MixIn, 0, 0, false, "MIX IN");
    addJack (master, Kind::MonAux, 0, 0, false, "MON AUX");
    addJack (master, Kind::Program, 0, 0, true, "PROGRAM");
    addJack (master, Kind::Monitor, 0, 0, true, "MONITOR");

    const int outs = units.size();
    units.add ({ "HARDWARE OUTPUTS", juce::Colour (kIoColour), -1, -1, {} });
    // A pair needs both of its outputs: with 5 outputs, pairs 0 and 1 get a jack and the fifth
    // output gets none. The custom name is that of the pair's left output.
    for (int p = 0; p < kMaxOutputPairs && 2 * p + 1 < outputs && 2 * p < 32; ++p)
    {
        const auto custom = prefs.customChannelName (2 * p, true);
        const auto name = custom.isNotEmpty() ? custom : "Out " + juce::String (2 * p + 1) + "-" + juce::String (2 * p + 2);
        addJack (outs, Kind::HwOut, p, 0, false, name.substring (0, 12));
    }

    // Comes last, as it places the jacks by how many each unit has and sets the height from the
    // number of units.
    layout();
}

// Kind, index and sub together name one jack. A missing one gives -1, which addCable() drops, so
// cables() can pass results on unchecked.
int RoutingView::find (JackKind kind, int index, int sub) const
{
    for (int i = 0; i < jacks.size(); ++i)
    {
        const auto& j = jacks.getReference (i);
        if (j.kind == kind && j.index == index && j.sub == sub)
            return i;
    }
    return -1;
}

void RoutingView::addCable (juce::Array<Cable>& out, int from, int to, bool fixed, bool inactive) const
{
    if (from >= 0 && to >= 0)
        out.add ({ from, to, cableColour (from), fixed, inactive });
}

// No cable is stored: the list is worked out from the parameters at each call, so it follows
// changes made outside the bay. Its order matters to the callers, since paint() varies the sag by
// it and a press on an input picks up the first match.
juce::Array<RoutingView::Cable> RoutingView::cables() const
{
    juce::Array<Cable> out;
    const auto busInOfDest = [this] (int dest) {
        // Destination 3 gives the input of bus 4, 7 gives MON AUX, and 0 gives no jack.
        const int b = busOfSendDest (dest);
        return b >= 0 ? find (Kind::BusIn, b) : b == -1 ? find (Kind::MonAux, 0) : -1;
    };

    for (int c = 0; c < engine.numChannels.load(); ++c)
    {
        const auto& p = engine.channel (c).params;
        const int inL = find (Kind::ChannelInL, c), inR = find (Kind::ChannelInR, c);
        // -3 is the player, -2 the pads, -1 nothing, and from 0 up a hardware input.
        const int n = p.whole (ch::inputCh);
        if (n == -3 || n == -2)
        {
            const int src = find (n == -3 ? Kind::Player : Kind::Pads, 0);
            addCable (out, src, inL, false, false);
            addCable (out, src, inR, false, false);
        }
        else if (n >= 0)
        {
            // The parameter names the left input and stereo adds the next one: 2 with stereo on
            // draws In 3 to IN L and In 4 to IN R.
            addCable (out, find (Kind::HwIn, n), inL, false, false);
            if (p.on (ch::inputStereo))
                addCable (out, find (Kind::HwIn, n + 1), inR, false, false);
        }
        if (p.on (ch::outMaster))
            addCable (out, find (Kind::ChannelMain, c), find (Kind::MixIn, 0), false, false);
        if (p.on (ch::outGrpA))
            addCable (out, find (Kind::ChannelGroupA, c), find (Kind::BusIn, 0), false, false);
        if (p.on (ch::outGrpB))
            addCable (out, find (Kind::ChannelGroupB, c), find (Kind::BusIn, 1), false, false);
        if (p.whole (ch::directOut) >= 0)
            addCable (out, find (Kind::ChannelDirect, c), find (Kind::HwOut, p.whole (ch::directOut)), false, false);
        for (int k = 0; k < p.whole (ch::numSends); ++k)
        {
            const int d = p.whole (ch::sendDest (k));
            if (d <= 0)
                continue;
            // Patched but silent: such a cable is marked here, and paint() leaves it out unless
            // its toggle is on.
            const bool inactive = p.get (ch::sendLevel (k)) <= 0.0f || p.on (ch::sendMute (k));
            addCable (out, find (Kind::ChannelSend, c, k), busInOfDest (d), false, inactive);
        }
    }

    for (int b = 0; b < MixerEngine::kNumBuses; ++b)
    {
        // A bus main has no parameter to unplug it, so its cable is fixed and the mouse code
        // passes it over.
        addCable (out, find (Kind::BusMain, b), find (Kind::MixIn, 0), true, false);
        if (b >= 2)
            continue;
        const auto& p = engine.bus (b).params;
        for (int k = 0; k < p.whole (ch::numSends); ++k)
        {
            // A group may also send to the monitor (the engine lets it): that patch is drawn too.
            const int d = p.whole (ch::sendDest (k));
            if ((d >= 1 && d <= 4) || d == 7)
                addCable (out, find (Kind::BusSend, b, k), busInOfDest (d), false, p.get (ch::sendLevel (k)) <= 0.0f);
        }
    }

    const auto& m = engine.masterRack;
    addCable (out, find (Kind::Program, 0), find (Kind::HwOut, m.whole (ms::progOut)), false, false);
    if (m.whole (ms::monOut) >= 0)
        addCable (out, find (Kind::Monitor, 0), find (Kind::HwOut, m.whole (ms::monOut)), false, false);
    return out;
}

// Writes the parameter behind the cable and returns false, with nothing written, when the two
// jacks do not fit. Most patches are a single value, so plugging a direct output or a send
// elsewhere replaces its former target.
bool RoutingView::connect (int from, int to)
{
    if (! juce::isPositiveAndBelow (from, jacks.size()) || ! juce::isPositiveAndBelow (to, jacks.size()))
        return false;
    const auto src = jacks[from], dst = jacks[to];
    if (! src.output || dst.output)
        return false;

    const auto patchSend = [this] (ParamBlock<kNumChannelParams>& p, int k, int dest) {
        p.setClamped (ch::sendDest (k), (float) dest);
        if (p.get (ch::sendLevel (k)) <= 0.0f)
            p.setClamped (ch::sendLevel (k), 30.0f); // a patched send carries signal at once
    };
    const bool toChannelIn = dst.kind == Kind::ChannelInL || dst.kind == Kind::ChannelInR;
    bool made = true;

    switch (src.kind)
    {
        case Kind::HwIn:
        case Kind::Pads:
        case Kind::Player:
        {
            if (! toChannelIn)
            {
                made = false;
                break;
            }
            auto& p = engine.channel (dst.index).params;
            // A hardware input on IN L makes the channel mono, so a cable on IN R goes away.
            if (src.kind == Kind::HwIn && dst.kind == Kind::ChannelInL)
            {
                p.setClamped (ch::inputCh, (float) src.index);
                p.setClamped (ch::inputStereo, 0.0f);
            }
            else
            {
                // A stereo input is two neighbours, so IN R also decides IN L: In 4 has index 3
                // and gives 2, which puts In 3 on the left and In 4 on the right. Pads and player
                // feed both sides whichever jack was hit.
                const int n = src.kind == Kind::Pads ? -2 : src.kind == Kind::Player ? -3 : juce::jmax (0, src.index - 1);
                p.setClamped (ch::inputCh, (float) n);
                p.setClamped (ch::inputStereo, 1.0f);
            }
            break;
        }
        case Kind::ChannelMain:
            made = dst.kind == Kind::MixIn;
            if (made)
                strip (src).setClamped (ch::outMaster, 1.0f);
            break;
        case Kind::ChannelGroupA:
        case Kind::ChannelGroupB:
        {
            // Each group output fits its own bus alone: GRP A goes to bus 0, GRP B to bus 1.
            const int bus = src.kind == Kind::ChannelGroupA ? 0 : 1;
            made = dst.kind == Kind::BusIn && dst.index == bus;
            if (made)
                strip (src).setClamped (bus == 0 ? ch::outGrpA : ch::outGrpB, 1.0f);
            break;
        }
        case Kind::ChannelDirect:
            made = dst.kind == Kind::HwOut;
            if (made)
                strip (src).setClamped (ch::directOut, (float) dst.index);
            break;
        case Kind::ChannelSend:
        case Kind::BusSend:
        {
            // Stays -1, and so refused, unless a branch below matches. Bus 3 gives destination 2;
            // a group's send dropped on a group input matches none.
            int dest = -1;
            if (dst.kind == Kind::MonAux)
                dest = 7;
            else if (dst.kind == Kind::BusIn && dst.index >= 2)
                dest = dst.index - 1;
            else if (dst.kind == Kind::BusIn && src.kind == Kind::ChannelSend)
                dest = dst.index == 0 ? 5 : 6; // only a channel may send to a group
            made = dest > 0;
            if (made)
                patchSend (strip (src), src.sub, dest);
            break;
        }
        case Kind::Program:
        case Kind::Monitor:
            made = dst.kind == Kind::HwOut;
            if (made)
                engine.masterRack.setClamped (src.kind == Kind::Program ? ms::progOut : ms::monOut, (float) dst.index);
            break;
        // Bus mains end here: their way to the mix is fixed.
        default:
            made = false;
            break;
    }

    if (made)
        changed();
    return made;
}

// The source jack is enough to find the parameter, except for inputs, where the channel is known
// from the target. Hence `to` may be out of range for the other kinds.
void RoutingView::disconnect (int from, int to)
{
    if (! juce::isPositiveAndBelow (from, jacks.size()))
        return;
    const auto src = jacks[from];
    const auto* dst = juce::isPositiveAndBelow (to, jacks.size()) ? &jacks.getReference (to) : nullptr;

    switch (src.kind)
    {
        case Kind::HwIn:
        case Kind::Pads:
        case Kind::Player:
            // Unplugging IN R turns stereo off and leaves the left input. Unplugging IN L sets the
            // input to -1, for which cables() draws neither side.
            if (dst != nullptr && (dst->kind == Kind::ChannelInL || dst->kind == Kind::ChannelInR))
                engine.channel (dst->index).params.setClamped (dst->kind == Kind::ChannelInR ? ch::inputStereo : ch::inputCh,
                                                               dst->kind == Kind::ChannelInR ? 0.0f : -1.0f);
            break;
        case Kind::ChannelMain: strip (src).setClamped (ch::outMaster, 0.0f); break;
        case Kind::ChannelGroupA: strip (src).setClamped (ch::outGrpA, 0.0f); break;
        case Kind::ChannelGroupB: strip (src).setClamped (ch::outGrpB, 0.0f); break;
        case Kind::ChannelDirect: strip (src).setClamped (ch::directOut, -1.0f); break;
        case Kind::ChannelSend:
        // Plugging the send in again therefore finds its old level; connect() raises it to 30 only
        // from zero.
        case Kind::BusSend: strip (src).setClamped (ch::sendDest (src.sub), 0.0f); break; // the level stays
        case Kind::Monitor: engine.masterRack.setClamped (ms::monOut, -1.0f); break;
        default: break; // the bus mains and the program output always go somewhere
    }
    changed();
    repaint();
}

void RoutingView::changed()
{
    notifyChanged();
    if (onChanged)
        onChanged();
}

} // namespace vx
