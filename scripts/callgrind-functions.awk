# The functions of the object named by -v exe that a callgrind profile saw run,
# one a line. Names are given once in full, as "fn=(id) name", and later by
# their id alone. Code without a symbol is named by its address ("0x..."),
# which no link can place: left out.
match($0, /^c?(ob|fn)=\([0-9]+\)/) {
  kind = substr($0, 1, index($0, "=") - 1)
  id = substr($0, index($0, "(") + 1, index($0, ")") - index($0, "(") - 1)
  name = substr($0, index($0, ")") + 2)
  if (kind ~ /ob$/) { if (name != "") objects[id] = name; if (kind == "ob") current = objects[id] }
  else { if (name != "") functions[id] = name; if (kind == "fn" && current == exe && functions[id] !~ /^0x/) print functions[id] }
}
