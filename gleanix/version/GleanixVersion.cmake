# The plug-in's version texts, kept here only: the version text the host asks for
# (slVerGetVersion) and the library file's version resource are both made from them.
set(GLEANIX_PROGRAM_VERSION "01.01.00.00")
set(GLEANIX_FILE_VERSION 2026 5 28 0)
set(GLEANIX_PRODUCT_VERSION 1 0 0 0)
set(GLEANIX_FILE_DESCRIPTION "Gleanix library")
set(GLEANIX_INTERNAL_NAME "Gleanix HMI Plugin")
set(GLEANIX_PRODUCT_NAME "Gleanix HMI plugin")
set(GLEANIX_ORIGINAL_FILENAME "gleanix.dll")
set(GLEANIX_COMPANY_NAME "Vorlane")

# Derived forms: "2026,5,28,0" for the resource's numbers, "2026.05.28.00" (two digits at
# least per part) for the file version text, which is also the private build text, and
# "1.0.0.0" for the product version text.
list(JOIN GLEANIX_FILE_VERSION "," GLEANIX_FILE_VERSION_NUMBERS)
list(JOIN GLEANIX_PRODUCT_VERSION "," GLEANIX_PRODUCT_VERSION_NUMBERS)
list(JOIN GLEANIX_PRODUCT_VERSION "." GLEANIX_PRODUCT_VERSION_TEXT)
set(parts)
foreach(part IN LISTS GLEANIX_FILE_VERSION)
  if(part LESS 10)
    set(part "0${part}")
  endif()
  list(APPEND parts ${part})
endforeach()
list(JOIN parts "." GLEANIX_FILE_VERSION_TEXT)
unset(parts)
