# Puts a library into a folder of its own with a settings file beside it, as
# a train folder holds them: FOLDER/LIBRARY_NAME and FOLDER/SETTINGS_NAME,
# the folder emptied first.
# -DLIBRARY=path -DLIBRARY_NAME=name -DSETTINGS=path -DSETTINGS_NAME=name -DFOLDER=path
file(REMOVE_RECURSE ${FOLDER})
file(MAKE_DIRECTORY ${FOLDER})
file(COPY_FILE ${LIBRARY} ${FOLDER}/${LIBRARY_NAME})
file(COPY_FILE ${SETTINGS} ${FOLDER}/${SETTINGS_NAME})
