#pragma once
// A JACK client of the test's own with two ports each way, as a sound card's driver would
// register them: on a JACK server it is a device of that name to the device types.
#include <juce_core/juce_core.h>

#include <jack/jack.h>

namespace vxtest
{

struct JackCard
{
    jack_client_t* client = nullptr;

    explicit JackCard (const char* name)
    {
        jack_status_t status {};
        client = jack_client_open (name, JackNoStartServer, &status);
        if (client == nullptr)
            return;
        for (const char* port : { "capture_1", "capture_2" })
            jack_port_register (client, port, JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput | JackPortIsPhysical, 0);
        for (const char* port : { "playback_1", "playback_2" })
            jack_port_register (client, port, JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput | JackPortIsPhysical, 0);
        jack_activate (client);
    }
    ~JackCard()
    {
        if (client != nullptr)
        {
            jack_deactivate (client);
            jack_client_close (client);
        }
    }
    // How many connections the client's own port of that short name has.
    int connectionsOf (const char* port) const
    {
        auto* p = client != nullptr ? jack_port_by_name (client, (juce::String (jack_get_client_name (client)) + ":" + port).toRawUTF8()) : nullptr;
        return p != nullptr ? jack_port_connected (p) : 0;
    }
};

} // namespace vxtest
