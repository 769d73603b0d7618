export default {
  plugins: { "@tailwindcss/postcss": {}, "./scripts/postcss-verse-pseudo.cjs": {} },
};
