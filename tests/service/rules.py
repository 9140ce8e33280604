"""Ordered lists of scripted rules: the first matching rule with uses left wins."""


class RuleList:
    def __init__(self):
        self._rules = []
        self._next_id = 1

    def add(self, rule, matcher):
        """`rule` is the dict a test sent; "times" (absent or < 0: forever) bounds its uses.

        `matcher(rule, ctx)` decides whether the rule applies to a context.
        """
        rule = dict(rule)
        rule["rule_id"] = self._next_id
        self._next_id += 1
        times = rule.get("times")
        rule["_left"] = None if times is None or int(times) < 0 else int(times)
        rule["_matcher"] = matcher
        rule["used"] = 0
        self._rules.append(rule)
        return rule["rule_id"]

    def take(self, ctx):
        for rule in self._rules:
            if rule["_left"] == 0:
                continue
            if not rule["_matcher"](rule, ctx):
                continue
            if rule["_left"] is not None:
                rule["_left"] -= 1
            rule["used"] += 1
            return rule
        return None

    def clear(self):
        self._rules = []

    def describe(self):
        return [{k: v for k, v in r.items() if not k.startswith("_")} for r in self._rules]


def params_match(expected, params):
    """True when every top-level member of `expected` equals the one in `params`."""
    if not expected:
        return True
    if not isinstance(params, dict):
        return False
    return all(k in params and params[k] == v for k, v in expected.items())
