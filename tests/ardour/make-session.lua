-- Makes a session (KV_DIR) with a MIDI track, the KV Notes phrase and KVARNEL (KV_FORMAT VST3 or LV2), optionally after a
-- factory program (KV_PROGRAM), with Brus, Chorus mix and Master changed. KV_NOGEN leaves the phrase out; KV_FORMAT=BARE
-- makes a bare MIDI track to compare with.
local dir = os.getenv ("KV_DIR")
local format = os.getenv ("KV_FORMAT") or "VST3"
AudioEngine:set_backend ("None (Dummy)", "", "")
local s = create_session (dir, "kv", 48000)
assert (s)
local tl = Session:new_midi_track (ARDOUR.ChanCount (ARDOUR.DataType ("midi"), 1), ARDOUR.ChanCount (ARDOUR.DataType ("audio"), 2),
	true, ARDOUR.PluginInfo (), nil, nil, 1, "kv", ARDOUR.PresentationInfo.max_order, ARDOUR.TrackMode.Normal, true, false)
local tr = tl:front ()
if format == "BARE" then
	Session:save_state ("", false, false, false, false, false)
	close_session ()
	return
end
if not os.getenv ("KV_NOGEN") then
	local gen = ARDOUR.LuaAPI.new_luaproc (Session, "KV Notes")
	assert (not gen:isnil ())
	tr:add_processor_by_index (gen, 0, nil, true)
end
local kv
if format == "VST3" then
	kv = ARDOUR.LuaAPI.new_plugin (Session, "KVARNEL", ARDOUR.PluginType.VST3, "")
else
	kv = ARDOUR.LuaAPI.new_plugin (Session, "https://ragnvolt.se/plugins/kvarnel", ARDOUR.PluginType.LV2, "")
end
assert (not kv:isnil ())
tr:add_processor_by_index (kv, 1, nil, true)
local plug = kv:to_insert ():plugin (0)
local program = os.getenv ("KV_PROGRAM")
if program and program ~= "" then
	local ps = plug:preset_by_label (program)
	assert (ps, "no preset " .. program)
	print ("loading preset", ps.label, ps.uri)
	assert (plug:load_preset (ps))
	ARDOUR.LuaAPI.usleep (500000) -- the plug-in reports the program's values to the host meanwhile
end
-- the user's changes after choosing the program
for _, change in ipairs ({ { "Brus", 0.37 }, { "Chorus mix", 0.4 }, { "Master", 0.6 } }) do
	for i = 0, plug:parameter_count () - 1 do
		if plug:parameter_label (i) == change[1] then
			local _, t = plug:get_parameter_descriptor (i, ARDOUR.ParameterDescriptor ())
			local d = t[2]
			local v = d.lower + change[2] * (d.upper - d.lower)
			ARDOUR.LuaAPI.set_plugin_insert_param (kv:to_insert (), i, v)
			print ("set", change[1], i, v)
		end
	end
end
ARDOUR.LuaAPI.usleep (500000) -- process cycles take the changes up
Session:save_state ("", false, false, false, false, false)
close_session ()
