-- Run by scripts/check-ardour.sh in Ardour's headless Lua session tool:
--   ardour-lua check-ardour.lua SESSION_DIR STEP
-- STEP "create" makes a session with the LV2 (stereo and mono) and the VST3,
-- prints what Ardour reads, sets values, prints again and saves; "reload"
-- opens the saved session, prints, loads a factory preset, prints and saves;
-- "reload-state-only" opens it again (after the shell took the LV2's port
-- values out of it), prints the LV2 plug-ins and saves. STEP "automation"
-- opens the session SESSION_DIR/NAME (arg 3, default the session's folder
-- name) and prints the points (time and value) of every automation lane of
-- the plug-in that has any.

local dir, step = arg[1], arg[2]
local name = "check"

local plugins = {
    { label = "LV2",      id = "urn:veldmark:ferrotone",           kind = ARDOUR.PluginType.LV2,  channels = 2 },
    { label = "LV2 mono", id = "urn:veldmark:ferrotone:mono",      kind = ARDOUR.PluginType.LV2,  channels = 1 },
    { label = "VST3",     id = "ABCDEF019182FAEB566C646D4672746E", kind = ARDOUR.PluginType.VST3, channels = 2 },
}

-- The plug-in's plain ranges: LV2 ports carry plain values, VST3 parameters
-- normalised ones.
local ranges = {
    ["Input Gain"] = { -24, 24 }, ["Output Gain"] = { -24, 24 }, ["Speed"] = { 0, 3 }, ["Format"] = { 0, 3 },
    ["Flux"] = { 0, 2 }, ["Drive"] = { 0, 2 }, ["Crosstalk"] = { 0, 100 }, ["Noise"] = { -12, 12 },
    ["Hiss"] = { 0, 1 }, ["Wear"] = { 0, 100 }, ["0 VU Ref"] = { 0, 4 }, ["OS Live"] = { 0, 4 },
    ["OS Render"] = { 0, 7 }, ["OS Global"] = { 0, 1 },
}
local order = { "Input Gain", "Output Gain", "Speed", "Format", "Flux", "Drive", "Crosstalk", "Noise", "Hiss",
                "Wear", "0 VU Ref", "OS Live", "OS Render", "OS Global" }
local changes = { ["Input Gain"] = 3.5, ["Output Gain"] = -6, ["Speed"] = 0, ["Drive"] = 2, ["Crosstalk"] = 25,
                  ["Wear"] = 40, ["Hiss"] = 0 }

local function startEngine ()
    ARDOUR.config ():set_hide_dummy_backend (false)
    local backend = AudioEngine:set_backend ("None (Dummy)", "", "")
    backend:set_sample_rate (48000)
    backend:set_buffer_size (512)
    assert (AudioEngine:start (false) == 0, "the dummy audio backend does not start")
end

-- Ardour's control index ("which") of each parameter, by its name.
local function controls (proc)
    local plug = proc:to_insert ():plugin (0)
    local found = {}
    local which = 0

    while true do
        local port, refs = plug:nth_parameter (which, false)
        if not refs[2] then break end
        if plug:parameter_is_control (port) and plug:parameter_is_input (port) then
            found[plug:parameter_label (port)] = which
        end
        which = which + 1
    end

    return found
end

local function plain (p, name, value)
    if p.kind ~= ARDOUR.PluginType.VST3 then return value end
    local r = ranges[name]
    return r[1] + value * (r[2] - r[1])
end

local function hostValue (p, name, value)
    if p.kind ~= ARDOUR.PluginType.VST3 then return value end
    local r = ranges[name]
    return (value - r[1]) / (r[2] - r[1])
end

local function printValues (when, p, proc)
    local found = controls (proc)
    local line = {}

    for _, n in ipairs (order) do
        if found[n] == nil then
            line[#line + 1] = n .. "=MISSING"
        else
            local v = ARDOUR.LuaAPI.get_processor_param (proc, found[n], false)
            line[#line + 1] = string.format ("%s=%g", n, plain (p, n, v))
        end
    end

    print (string.format ("%-14s %-8s %s", when, p.label, table.concat (line, " ")))
end

local function findProcessor (session, p)
    local route = session:route_by_name (p.label)
    assert (not route:isnil (), "no track " .. p.label)
    return route:nth_plugin (0)
end

local function settle ()
    -- Ardour takes a program change in its process cycles.
    ARDOUR.LuaAPI.usleep (500000)
end

local function reopen ()
    startEngine ()
    local session = load_session (dir, name)
    assert (session, "cannot load the session")
    settle ()
    return session
end

if step == "create" then
    startEngine ()
    local session = create_session (dir, name, 48000)
    assert (session, "cannot create the session")

    for _, p in ipairs (plugins) do
        local tracks = session:new_audio_track (p.channels, p.channels, nil, 1, p.label,
                                                ARDOUR.PresentationInfo.max_order, ARDOUR.TrackMode.Normal, true)
        local proc = ARDOUR.LuaAPI.new_plugin (session, p.id, p.kind, "")
        assert (not proc:isnil (), "Ardour does not find " .. p.label)
        tracks:front ():add_processor_by_index (proc, 0, nil, true)
    end

    settle ()

    for _, p in ipairs (plugins) do printValues ("at load", p, findProcessor (session, p)) end

    for _, p in ipairs (plugins) do
        local proc = findProcessor (session, p)
        local found = controls (proc)
        for n, v in pairs (changes) do ARDOUR.LuaAPI.set_processor_param (proc, found[n], hostValue (p, n, v)) end
    end

    settle ()

    for _, p in ipairs (plugins) do printValues ("after setting", p, findProcessor (session, p)) end

    session:save_state ("", false, false, false, false, false)
    close_session ()
elseif step == "automation" then
    startEngine ()
    local session = load_session (dir, arg[3])
    assert (session, "cannot load the session")
    local rate = session:nominal_sample_rate ()

    for route in session:get_routes ():iter () do
        local i = 0
        while not route:nth_plugin (i):isnil () do
            local proc = route:nth_plugin (i)
            i = i + 1
            if proc:name ():find ("Ferrotone") then
                local found = controls (proc)
                for _, n in ipairs (order) do
                    local al, cl = ARDOUR.LuaAPI.plugin_automation (proc, found[n])
                    local points = {}
                    if not al:isnil () then
                        for ev in cl:events ():iter () do
                            points[#points + 1] = string.format ("%.2fs=%g", ev.when:samples () / rate, ev.value)
                        end
                    end
                    if #points > 0 then
                        print (string.format ("automation %s %s (%d points): %s", route:name (), n, #points,
                                              table.concat (points, " ")))
                    end
                end
            end
        end
    end
    close_session ()
elseif step == "reload-state-only" then
    local session = reopen ()

    for _, p in ipairs (plugins) do
        if p.kind == ARDOUR.PluginType.LV2 then printValues ("state only", p, findProcessor (session, p)) end
    end

    session:save_state ("", false, false, false, false, false)
    close_session ()
elseif step == "reload" then
    local session = reopen ()

    for _, p in ipairs (plugins) do printValues ("after reload", p, findProcessor (session, p)) end

    for _, p in ipairs (plugins) do
        local plug = findProcessor (session, p):to_insert ():plugin (0)
        local preset = plug:preset_by_label ("Worn Cassette")
        assert (preset and preset.valid, p.label .. " lists no preset \"Worn Cassette\"")
        assert (plug:load_preset (preset), p.label .. " does not load the preset")
    end

    settle ()

    for _, p in ipairs (plugins) do printValues ("Worn Cassette", p, findProcessor (session, p)) end

    session:save_state ("", false, false, false, false, false)
    close_session ()
end
