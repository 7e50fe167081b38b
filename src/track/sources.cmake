# Sources of src/track, relative to src/.
