"""The vocabulary of the asset schemas.

A schema module describes reflected classes and enums the way the asset
tables do: a class, its bases, its properties with type, form and attribute,
and the members of each enum. Besides the tables, each property says how the
generated thunks reach it in the class: through a member (`member`) or through
C++ expressions on the object `o` (and the element index `i`, the new value
`v` or the new count `n`).

Type spellings: built-in value types by their registry names ("sUInt32",
"sDeltaBool", "cDeltaString", ...), classes and enums by their qualified
names, a pointer as "cName *" and a reference as "cName & " (the blanks are
part of the spelling and of the generated function names).
"""

from dataclasses import dataclass, field
from typing import Optional

# Forms of a property, as the asset tables name them.
VALUE = "value"
WRITE_ONLY = "write-only value"
READ_ONLY = "read-only value"
FIXED_ARRAY = "fixed-count array"
RESIZABLE_ARRAY = "resizable array"
CREATED_BY_COUNT = "array created by count"  # elements read in place
INSERT_ONLY = "insert-only list"

FORMS = (VALUE, WRITE_ONLY, READ_ONLY, FIXED_ARRAY, RESIZABLE_ARRAY, CREATED_BY_COUNT, INSERT_ONLY)
ARRAY_FORMS = (FIXED_ARRAY, RESIZABLE_ARRAY, CREATED_BY_COUNT, INSERT_ONLY)


@dataclass
class Default:
    """The attribute "default <value>": `ctype` is bool, short, int,
    unsigned int, float or string (an enum member's name)."""

    ctype: str
    value: object


ONLY_OWNER = "only owner"
DEFAULT_NULL_REFERENCE = "default null reference"


@dataclass
class Property:
    name: str
    type: str
    form: str = VALUE
    owned: bool = False
    address: bool = False
    attribute: object = None
    # Access: `member` names the data member (indexed for arrays); the
    # expressions below, when given, take precedence.
    member: Optional[str] = None
    get: Optional[str] = None
    set: Optional[str] = None
    count: Optional[str] = None
    set_count: Optional[str] = None
    insert: Optional[str] = None
    pointer: Optional[str] = None


@dataclass
class Conversion:
    """A reflected conversion operator returning the object as `returns`."""

    name: str
    returns: str


@dataclass
class Class:
    name: str
    header: str
    bases: list = field(default_factory=list)
    concrete: bool = True
    polymorphic: bool = False
    properties: list = field(default_factory=list)
    conversions: list = field(default_factory=list)
    # Vector-like classes: the number of float elements; None otherwise.
    vector_elements: Optional[int] = None
    # Arguments of the default object the hooks construct, for classes
    # without a default constructor.
    construct_args: str = ""


@dataclass
class Enum:
    name: str
    header: str
    members: list  # (name, value) in declaration order
