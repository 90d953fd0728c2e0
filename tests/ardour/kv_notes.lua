ardour {
	["type"]    = "dsp",
	name        = "KV Notes",
	category    = "Utility",
	license     = "GPL",
	author      = "kvarnel tests",
	description = [[A fixed phrase of notes at fixed sample times, for repeatable renders]]
}

function dsp_ioconfig ()
	return { { midi_in = 1, midi_out = 1, audio_in = -1, audio_out = -1 }, }
end

-- sample, status, data1, data2
local phrase = {
	{ 4800, 0x90, 45, 100 }, { 4800, 0x90, 52, 90 }, { 30011, 0x90, 57, 110 },
	{ 60000, 0x80, 52, 0 }, { 72001, 0x80, 45, 0 }, { 96000, 0x80, 57, 0 },
}

function dsp_run (_, _, n_samples)
	local pos = Session:transport_sample ()
	local cnt = 1
	if not Session:transport_rolling () then return end
	for _, e in ipairs (phrase) do
		if e[1] >= pos and e[1] < pos + n_samples then
			midiout[cnt] = { time = e[1] - pos + 1, data = { e[2], e[3], e[4] } }
			cnt = cnt + 1
		end
	end
end
