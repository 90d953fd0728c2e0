-- Reloads a KVARNEL session (KV_DIR), prints the three changed values as Ardour now sees them, saves it again.
AudioEngine:set_backend ("None (Dummy)", "", "")
local s = load_session (os.getenv ("KV_DIR"), "kv")
assert (s)
ARDOUR.LuaAPI.usleep (500000)
for r in Session:get_routes ():iter () do
	local i = 0
	while true do
		local proc = r:nth_plugin (i)
		if proc:isnil () then break end
		local plug = proc:to_insert ():plugin (0)
		if plug:name () == "KVARNEL" then
			for _, name in ipairs ({ "Brus", "Chorus mix", "Master" }) do
				for k = 0, plug:parameter_count () - 1 do
					if plug:parameter_label (k) == name then
						print ("after reload", name, ARDOUR.LuaAPI.get_plugin_insert_param (proc:to_insert (), k, false))
					end
				end
			end
			local ps = plug:last_preset ()
			print ("last preset", ps and ps.label)
		end
		i = i + 1
	end
end
Session:save_state ("", false, false, false, false, false)
close_session ()
