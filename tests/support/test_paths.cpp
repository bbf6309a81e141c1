// Locations of the data that tests read.
