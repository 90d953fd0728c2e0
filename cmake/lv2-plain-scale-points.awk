# The framework's LV2 description gives a parameter's range in plain units but its menu
# entries (lv2:scalePoint) as fractions of the range. Rewrites each entry's rdf:value to the
# plain value it stands for, min + fraction × (max − min). Menus belong to discrete parameters
# (choices, switches), whose plain values are whole numbers.
/^\tlv2:minimum / { minimum = $2 + 0 }
/^\tlv2:maximum / { maximum = $2 + 0 }
/^\t\trdf:value / {
    plain = minimum + ($2 + 0) * (maximum - minimum)
    printf "\t\trdf:value %d ;\n", (plain < 0 ? -int(-plain + 0.5) : int(plain + 0.5))
    next
}
{ print }
